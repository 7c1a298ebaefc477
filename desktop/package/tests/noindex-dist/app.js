console.log("no page");
